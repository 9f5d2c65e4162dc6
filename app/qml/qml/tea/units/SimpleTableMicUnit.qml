import ".."
// A table microphone with a mute check box and no mode, noise or privacy.
TeaSdkUnitPage { modeList: false; noise: false; privacy: false; muteCheck: true }
