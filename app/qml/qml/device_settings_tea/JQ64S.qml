import "../widget"
TeaSdkUnitPage { rangeMode: true }
