import ".."
// Coverage of a hybrid system: placements kept in the device by serial number.
TeaCoveragePage { hybrid: true }
