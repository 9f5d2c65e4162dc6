import "../widget"
TeaSdkUnitPage { delay: true }
