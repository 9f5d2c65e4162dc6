import "../widget"
TeaSdkUnitPage { modeList: false; noise: false; privacy: false; muteCheck: true }
