import QtQuick 2.15
import Vyrnos 1.0
import "pagetables.js" as Tables

// Video settings of the selected device's model.
PageDispatcher {
    table: Tables.image
}
