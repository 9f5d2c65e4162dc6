import ".."
TeaSdkUnitPage { microphone: false; noise: false; privacy: false; speaker: true }
