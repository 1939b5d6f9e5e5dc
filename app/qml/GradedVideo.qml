import QtQuick
import QtMultimedia
import Reelwick

// The source video at its own aspect ratio, drawn through the colour matrix of the edit's grade.
Item {
    id: area
    property MovieEditorScreen editor
    clip: true

    VideoOutput {
        id: video
        objectName: "editorVideo"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
        Component.onCompleted: area.editor.attachVideo(videoSink)
        Component.onDestruction: area.editor.viewGone()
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
        property matrix4x4 colorMatrix: area.editor.colorMatrix
        property vector4d colorOffset: area.editor.colorOffset
        fragmentShader: "qrc:/Reelwick/shaders/color_matrix.frag.qsb"
    }
}
