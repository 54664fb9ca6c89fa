import QtQuick

// The avatar picture inside the card's round avatar clip. The picture covers
// the whole circle, cropped at its longer side. The software renderer has no
// rounded clip, so the circle is painted: the decoded picture is drawn into a
// canvas through a circular path.
Canvas {
    id: avatar

    // The picture's file URL (the card's cached avatar).
    property url source: ""

    objectName: "avatar_image"
    x: 0
    y: 0
    width: Theme.card_avatar_size
    height: Theme.card_avatar_size
    Accessible.role: Accessible.Graphic
    Accessible.name: ""

    Image {
        id: picture
        objectName: "avatar_picture"
        visible: false
        source: avatar.source
        onStatusChanged: avatar.requestPaint()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (picture.status !== Image.Ready || picture.implicitWidth <= 0 || picture.implicitHeight <= 0)
            return
        // Cover: the shorter side fills the circle, the longer one is cropped.
        const side = Math.min(picture.implicitWidth, picture.implicitHeight)
        const sx = (picture.implicitWidth - side) / 2
        const sy = (picture.implicitHeight - side) / 2
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
        ctx.closePath()
        ctx.clip()
        ctx.drawImage(picture, sx, sy, side, side, 0, 0, width, height)
    }
}
