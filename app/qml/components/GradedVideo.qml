import QtQuick
import QtMultimedia
import Reelwick

// The source video at its own aspect ratio, drawn through the colour matrix of a grade. The screen
// that plays into it gets the video sink when it is ready and is told when it is gone.
Item {
    id: area
    property matrix4x4 colorMatrix
    property vector4d colorOffset
    signal videoReady(var sink)
    signal videoGone()
    clip: true

    VideoOutput {
        id: video
        objectName: "editorVideo"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
        Component.onCompleted: area.videoReady(videoSink)
        Component.onDestruction: area.videoGone()
    }
    ShaderEffectSource {
        id: picture
        sourceItem: video
        hideSource: true
        live: true
        sourceRect: video.contentRect
        visible: false
    }
    ShaderEffect {
        objectName: "gradedPicture"
        x: video.contentRect.x
        y: video.contentRect.y
        width: video.contentRect.width
        height: video.contentRect.height
        property variant source: picture
        property matrix4x4 colorMatrix: area.colorMatrix
        property vector4d colorOffset: area.colorOffset
        fragmentShader: "qrc:/Reelwick/shaders/color_matrix.frag.qsb"
    }
}
