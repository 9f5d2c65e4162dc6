import ".."
TeaSdkUnitPage { delay: true }
