import ".."
// A table microphone of a hybrid system (also the JQ64S).
TeaSdkUnitPage { hybrid: true; rangeMode: true }
