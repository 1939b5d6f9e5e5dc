import QtQuick
import Reelwick

// Shows the entrance card, fading it in and lifting it by 8 px once when it appears (as it is, when
// the desktop asks for reduced motion).
Item {
    id: entrance
    default property alias header: holder.data
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: entrance.width
        height: entrance.height
        opacity: Studio.reducedMotion ? 1 : 0
        y: Studio.reducedMotion ? 0 : 8
    }

    ParallelAnimation {
        running: !Studio.reducedMotion
        NumberAnimation { target: holder; property: "opacity"; from: 0; to: 1; duration: 280; easing.type: Easing.OutCubic }
        NumberAnimation { target: holder; property: "y"; from: 8; to: 0; duration: 280; easing.type: Easing.OutCubic }
    }
}
