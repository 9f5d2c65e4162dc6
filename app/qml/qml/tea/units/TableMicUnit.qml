import ".."
TeaSdkUnitPage { rangeMode: true }
