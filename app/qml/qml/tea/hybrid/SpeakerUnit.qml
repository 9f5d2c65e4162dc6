import ".."
// The speaker unit of a hybrid system.
TeaSdkUnitPage { hybrid: true; microphone: false; noise: false; privacy: false; speaker: true }
