import QtQuick

// The product's picture, stretched over the 64 x 64 frame.
Image {
    property string source_url: ""

    objectName: "product_detail_image"
    x: 0
    y: 0
    width: Theme.product_picture_size
    height: Theme.product_picture_size
    source: source_url
    fillMode: Image.Stretch
    smooth: true
    asynchronous: true
    Accessible.role: Accessible.Graphic
}
