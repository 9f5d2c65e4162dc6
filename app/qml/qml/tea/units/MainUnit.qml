import ".."
// The main unit of an outside-SDK system.
TeaMainUnitPage {}
