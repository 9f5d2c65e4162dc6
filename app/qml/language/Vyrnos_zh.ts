<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AccountLogin</name>
    <message>
        <source>ENTER CREDENTIALS TO DISCONNECT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONNECT THIS ROOM TO VYRK PORTAL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No answer from the service. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISCONNECTING...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISCONNECT ROOM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONNECT ROOM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AiPtzCameraSettings</name>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioLevelsPage</name>
    <message>
        <source>Noise Elimination Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reverberation Elimination Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Echo Elimination Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioParamBlock</name>
    <message>
        <source>Audio Parameter Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rein Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mix Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Suppression Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Suppression Level(AI)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>De-reverberation Level (Remote Conference)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>De-reverberation Level (Sound Reinforcement)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI-AFS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pre-AFS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acoustic Echo Suppression Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acoustic Feedback Suppression Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency Shift(Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BasicCameraSettings</name>
    <message>
        <source>(*Restart to take effect)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FOV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BluetoothSpeakerphoneSettings</name>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice Prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt Tone Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Shutdown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the factory settings of this device?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write the serial number %1 into the device?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BrightnessHuePicture</name>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CamModeBox</name>
    <message>
        <source>Cam Mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Camera</name>
    <message>
        <source>Flip-H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Osd Mirror</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Watermark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PiP Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flip-V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Combo Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Human Detection Blind</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Focus</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>60FPS Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vertical Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Soft</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Light</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panorama Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Framing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker Tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Presentation Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discussion Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Protection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call preset 1 when power on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Region Tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Following</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Mid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Panorama</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Texture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vintage1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vintage2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTSP is already set to 4K. Set recording to 4K and switch RTSP to 1080p?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording is already set to 4K. Set RTSP to 4K and switch recording to 1080p?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line in to speaker track</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Using main camera in AI mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No picture: the camera&apos;s video device was not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No picture: the camera&apos;s video device is in use by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No picture: the camera&apos;s video device offers no picture this program can show</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraDirection</name>
    <message>
        <source>Pan Reverse</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CameraSelection</name>
    <message>
        <source>Set the current device&apos;s number</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CascadeProcessorAudio</name>
    <message>
        <source>SPK OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-B OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LINE OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRS IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-A IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-B IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LINE IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Reinforcement Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Reinforcement Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mix Enhancement Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LineOut Attribute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Analog Signal Gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRS In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported without the speaker type: the speaker table is not installed (looked for %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported without the speaker type: the speaker table %1 lacks &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported without the speaker type: %1 is not a speaker type (0 for 4 ohm, 1 for 8 ohm).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CascadeProcessorSettings</name>
    <message>
        <source>Ceiling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall-V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall-H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker table not installed (looked for %1): the speaker type cannot be set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The speaker table %1 lacks &quot;player_4ohm&quot; or &quot;player_8ohm&quot;: that speaker type cannot be set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not a configuration: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device sent a configuration that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Array Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please consult a professional to set this parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preset Link Matrix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go To</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume Key Control Channel Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TRS In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default(Options 1 to 3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coverage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beam parameter file not installed (looked for %1): Set and Set All are off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beam Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reposition</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The array microphone %1 left the chain: choose a unit again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CascadeUpdateItem</name>
    <message>
        <source>Please select a unit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to update the file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CascadeUpdateList</name>
    <message>
        <source>Due to the change in the underlying interaction logic of the new firmware for JTK477, JGY47 will not be able to function. If you own an JGY47, please contact the supplier to upgrade the JGY47 firmware.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CascadeUpdateRow</name>
    <message>
        <source>Upgrade successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed (device disconnected)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangeLog</name>
    <message>
        <source>Change Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No update service is configured, so there is no change log to show.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChannelScanSettings</name>
    <message>
        <source>All Channel Scan</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ClosePrompt</name>
    <message>
        <source>Close Prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ControlNetwork</name>
    <message>
        <source>Network Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid address: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CoveragePicture</name>
    <message>
        <source>Coverage not read yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ceiling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall-V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wall-H</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceInfoList</name>
    <message>
        <source>Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dongle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SoundBox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Headphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speakerphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Processor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Array Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dock Speakerphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All-in-One Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hub</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceListItem</name>
    <message>
        <source>Device Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceUpdateListItem</name>
    <message>
        <source>Upgrade successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No firmware is offered for this unit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed (device disconnected)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not started</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DialogLogin</name>
    <message>
        <source>Welcome to Vyrnos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter and verify your email address to log in/register</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the correct email address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a valid email address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter verification code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resend %1s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I have read and agree to the</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log In / Sign Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every device in the room, in one place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login successful!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. Please check your network and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. Invalid response from server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed. Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DirectionPadCameraSettings</name>
    <message>
        <source>(*Restart to take effect)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DrawButton</name>
    <message>
        <source>Draw</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExposureMode</name>
    <message>
        <source>Exposure Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto White Balance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FbfStatus</name>
    <message>
        <source>Data ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transferring...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameter file missing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileDialogPopup</name>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists. Press Replace to replace it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matching files in this folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FiveLevelSpeakerphoneAudio</name>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mild</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Severe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extreme</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FovFramingCameraSettings</name>
    <message>
        <source>(*Restart to take effect)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FOV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only effective in panorama mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FunctionSetting</name>
    <message>
        <source>Audio Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(*Restart to take effect)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HdmiCaptureSettings</name>
    <message>
        <source>Mic State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDMI Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic Gain</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HdrRow</name>
    <message>
        <source>HDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR cannot be enabled at 60fps.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubAddressRows</name>
    <message>
        <source>IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Netmask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HubPicturePicker</name>
    <message>
        <source>Image loading error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageProcessing</name>
    <message>
        <source>Saturation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageStyle</name>
    <message>
        <source>Image Style</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR cannot be enabled at 60fps.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InputChannelWidget</name>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thr</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JT47PControlTip</name>
    <message>
        <source>EQ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SN:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Range:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frequency Shift(Hz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>De-reverberation Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Suppression Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Acoustic Feedback Suppression Level</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JsonNetworkSetting</name>
    <message>
        <source>Visca Over IP Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rtsp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Device IP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings have not been read from the device yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device reported no VISCA port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port out of range: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device reported no DHCP setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid address: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User name and password: letters and digits only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No remote device is connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP ADDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed: the device did not answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream Addr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Auth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LeftPane</name>
    <message>
        <source>Room</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Offline Device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MicVolumeSettings</name>
    <message>
        <source>Mic Volume</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModeSelection</name>
    <message>
        <source>Cam Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pic In Pic Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show when no target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dual Lens Calibration Compensation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan and tilt offsets line the main camera up with the wide camera.
Unlock to change them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pan Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tilt  Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Live Detection Region</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Draw on the preview the region in which the camera looks for people.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NetworkAddressPanel</name>
    <message>
        <source>IP ADDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Netmask</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OfflineNotice</name>
    <message>
        <source>This device is offline. Connect it to read or change it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last known firmware version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PowerLineRadios</name>
    <message>
        <source>Frequence</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PresentationCameraSettings</name>
    <message>
        <source>&quot;+&quot; and &quot;-&quot; turn the light on/off.
&quot;-&quot; and &quot;mute&quot; turn the prompt tone on/off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split Num</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PresetLink</name>
    <message>
        <source>Preset Link Matrix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Device/Video Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DOA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beam</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Beam-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter A Preset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Still loading its presets, left as it was: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not found, left as it was: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading presets…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Left out, as they report no serial number of their own: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessorAudio</name>
    <message>
        <source>SPK OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-C OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LINE OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DANTE OUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JTWx Series IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-A IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LINE IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLEX1 IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLEX2 IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB-C IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DANTE IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIP IN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out (Derived from Line Out L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Reinforcement Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sound Reinforcement Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Amplifier Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LineOut Attribute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Broadcast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LineOut Volume Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LineIn Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB Mic Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flex1 Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flex2 Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out (Derived from Line Out R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dante Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dante Out Volume</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessorAudioPage</name>
    <message>
        <source>The file is not a configuration: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device sent a configuration that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device sent defaults that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Routing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-Edited</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device reported no routing or sound settings, so there is nothing to edit here. Refresh once it does.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessorSettings</name>
    <message>
        <source>The file is not a configuration: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device sent a configuration that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device sent defaults that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JTWx Series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please consult a professional to set this parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic Channel Select</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel-1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel-2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel-3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel-4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PtzImagePage</name>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ROISelection</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordingCameraSettings</name>
    <message>
        <source>Record Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTSP Resolution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4K Resolution Conflict</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RightPane</name>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomCodeLogin</name>
    <message>
        <source>CONNECT THIS ROOM TO VYRK PORTAL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No answer from the service. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>room code has been used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input the 48 digits provision code of the room you want this Vyrk App be associated with. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RoomCode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONNECT ROOM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomConnectMethods</name>
    <message>
        <source>CONNECT THIS ROOM TO VYRNOS PORTAL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email and Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a new room on Vyrnos Portal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Room provision code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Join on existing room on Vyrnos Portal</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomCreator</name>
    <message>
        <source>ROOM INFO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No answer from the service. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RoomName</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CREATE ROOM</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomHubSettings</name>
    <message>
        <source>Please enter a valid IP address, netmask and gateway.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Output Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Priority Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In Use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Reboot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*Select an image to replace HDMI-out default display</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomPage</name>
    <message>
        <source>Room</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect Vyrk Portal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seating Capacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please provide the number of seats in this room to generate insights. You can change the settings of insights in Vyrk Portal at any time later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seats</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomStep</name>
    <message>
        <source>Return</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip Connect</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoomSuperiorSelection</name>
    <message>
        <source>SELECT THIS ROOM&apos;S </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to choose from yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SELECT </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RoutingMatrix</name>
    <message>
        <source>Normal Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Priority Mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SoftwareInfo</name>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close main window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Beta Version Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run Automatically at Startup</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpeakerGroups</name>
    <message>
        <source>Speaker Group Config</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpeakerphoneSettings</name>
    <message>
        <source>Mute Light Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usb Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(*Auto Restart)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Speed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SplitTrackingCameraSettings</name>
    <message>
        <source>Split Num</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Traking Sensitivity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StandardPicture</name>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaCoveragePage</name>
    <message>
        <source>The device did not take the placement.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a number from %1 to %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X (m)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Y (m)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H(m)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orientation Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crosswise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lengthwise</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upward</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker Height(m)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Workspace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the room&apos;s width and length under Workspace to draw its plan.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected unit %1 left the system.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 reports no serial number of its own: its placement cannot be written.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaDeviceListExpand</name>
    <message>
        <source>Device Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Setting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaDeviceSettingPage</name>
    <message>
        <source>The unit %1 left the system: choose a unit again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaMainUnitPage</name>
    <message>
        <source>The file cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file does not hold a configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a valid address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flex channel-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Log</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaMatrixConfig</name>
    <message>
        <source>The matrix could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This system does not report a matrix configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Priority Mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaRoutingFramework</name>
    <message>
        <source>The device did not answer; the change may not have been applied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The routing information could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This system does not report its routing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Matrix Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaSdkUnitPage</name>
    <message>
        <source>The setting could not be sent to the device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device did not take the setting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Music Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conference Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Noise Elimination Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After opening the privacy mode, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device will boot in mute state by default, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>and for adapted platforms, it will automatically mute after logout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(*Auto Restart)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Near Field Pickup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Microphone Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Log</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaSetting</name>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coverage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Routing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Matrix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The coverage plan is offered for systems led by a %1; this system is led by a %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>or</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unit of unknown model</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TeaUnitCard</name>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ThreeLevelSpeakerphoneAudio</name>
    <message>
        <source>Mild</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Severe</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TitlePane</name>
    <message>
        <source>Change Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No release information for the update was received yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The release information could not be written to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A firmware upgrade is running on %1; the update can start once it has ended.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Main</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateList</name>
    <message>
        <source>The device is not connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The upgrade could not be started (error %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to update the file!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade successful, please reconnect the device to complete the upgrade.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade failed (error %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Local Upgrade File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>files(*.bin *.zip *.fot)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The upgrade could not be started: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file name does not name this model (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last upgrade of this device was interrupted at %1 % when the device was disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The last upgrade of this device was interrupted at %1 % when the program was quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start it again with &quot;Update&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its file %1 can no longer be read: choose another file to upgrade it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1 is no longer offered: choose another version to upgrade it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its version is no longer offered: choose another version to upgrade it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file was not kept: %1 is no longer in the chain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file was not kept: the unit it was chosen for is no longer in the chain.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpgradeNotice</name>
    <message>
        <source>Firmware upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upgrade Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Another File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpgradeQuitPrompt</name>
    <message>
        <source>Firmware upgrade in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A firmware upgrade is running on %1. Quitting now can leave the device unusable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware upgrade has ended. The program can quit safely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep Running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Anyway</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrades in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrades ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrade ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware upgrades are running on %1. Quitting now can leave these devices unusable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The firmware upgrades have ended. The program can quit safely.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VersionComboBox</name>
    <message>
        <source>Select Local Upgrade File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1 is no longer offered: choose another version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose a version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (no longer offered)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VoicePromptSpeakerphoneSettings</name>
    <message>
        <source>The device sent a configuration that cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice Prompt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice Selection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore the factory settings of this device?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takes effect after reinserting the device.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WQ84Equalizer</name>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jazz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Classic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Country</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>customize</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WhiteBalancePicture</name>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto White Balance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White Balance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Style</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WifiHubSettings</name>
    <message>
        <source>Reset Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace Custom Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*Select a picture to replace the current one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTMP Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RTMP Addr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Wi-Fi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Wi-Fi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wired Network Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to reset the device?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Wi-Fi networks found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZQ978NetworkSetting</name>
    <message>
        <source>Visca Over IP Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rtsp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mac</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings have not been read from the device yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid address: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port out of range: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successful</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>input range</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAC ADDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream Addr</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed: %1 could not be sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed: the device kept its own %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failed: the device did not answer for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it kept its own %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZoneFollowConfig</name>
    <message>
        <source>Only use main camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main CAM Zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROI Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show ROI</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZoomCameraSettings</name>
    <message>
        <source>Zoom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The settings database was damaged, so default settings are used. The damaged file was kept as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A device records database was damaged and was started anew. The damaged file was kept as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is locked by another program, so what this session changes is not kept in it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings cannot be stored in %1, so what this session changes is lost when the program ends.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device records cannot be stored in %1, so what this session changes is lost when the program ends.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The setting %1 is not used: %2 is not a secure address (https or wss), and unencrypted connections are made only on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the device is not connected, or its interrupted upgrade is no longer recorded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The upgrade could not be started again: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The upgrade could not be started again: %1. Choose another file to upgrade it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file can be chosen for the interrupted upgrade: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
