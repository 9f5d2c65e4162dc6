import ".."
// The speaker unit of an outside-SDK system.
TeaSdkUnitPage { microphone: false; noise: false; privacy: false; speaker: true }
