import ".."
TeaSdkUnitPage { modeList: false; noise: false; privacy: false; muteCheck: true }
