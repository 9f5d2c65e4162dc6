import ".."
// A microphone unit of a hybrid system.
TeaSdkUnitPage { hybrid: true; delay: true }
