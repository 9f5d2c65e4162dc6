import ".."
// The main unit of a hybrid system: flex channels, import, control network.
TeaMainUnitPage { hybrid: true }
