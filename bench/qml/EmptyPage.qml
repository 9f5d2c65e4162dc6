import QtQuick 2.15

// The reference page: nothing to build.
Item {}
