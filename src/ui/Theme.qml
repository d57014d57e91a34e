pragma Singleton
import QtQuick

// The one look of the app: the platform colours the screens name, the text styles and the common
// measures. Sizes are in points, the layout unit every screen's frames and paddings use (device
// independent pixels), so text sizes are pixel sizes in that unit: 17 points of body text sit on
// a 44-point row exactly as they do on the tablet.
//     PlainLabel { text: name; font: Theme.font(Theme.textSize.headline, Font.DemiBold) }
QtObject {
    // Platform colours, light appearance.
    readonly property color blue: "#007AFF"
    readonly property color green: "#34C759"
    readonly property color yellow: "#FFCC00"
    readonly property color orange: "#FF9500"
    readonly property color red: "#FF3B30"
    readonly property color gray: "#8E8E93"
    readonly property color indigo: "#5856D6"
    readonly property color purple: "#AF52DE"
    readonly property color teal: "#30B0C7"
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"

    // Semantic colours.
    readonly property color label: "#000000"
    readonly property color secondaryLabel: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.6)
    readonly property color tertiaryLabel: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.3)
    readonly property color separator: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.29)
    readonly property color systemBackground: "#FFFFFF"
    readonly property color systemGroupedBackground: "#F2F2F7"
    readonly property color secondarySystemGroupedBackground: "#FFFFFF"
    // The frosted "regular material" of capsules and bars, as a translucent white.
    readonly property color regularMaterial: Qt.rgba(1, 1, 1, 0.78)
    // The dimming behind alerts and sheets.
    readonly property color dimming: Qt.rgba(0, 0, 0, 0.2)
    // Fills of controls: a switch's track when off, a neutral button; text waiting to be typed.
    readonly property color fill: Qt.rgba(120 / 255, 120 / 255, 128 / 255, 0.2)
    readonly property color tertiaryFill: Qt.rgba(118 / 255, 118 / 255, 128 / 255, 0.12)
    readonly property color placeholderText: Qt.rgba(60 / 255, 60 / 255, 67 / 255, 0.3)
    // A pressed row or a pressed flat button, laid over it.
    readonly property color pressedHighlight: Qt.rgba(0, 0, 0, 0.08)
    // The ring around the control that has the keyboard focus.
    readonly property color focusRing: Qt.rgba(0, 122 / 255, 1, 0.55)
    // The one shadow under cards and tiles.
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.06)

    // Text styles: the size of each style, in points.
    readonly property TextSizes textSize: TextSizes {
    }

    component TextSizes: QtObject {
        readonly property int largeTitle: 34
        readonly property int title: 28
        readonly property int title2: 22
        readonly property int title3: 20
        readonly property int headline: 17 // semibold by convention
        readonly property int body: 17
        readonly property int callout: 16
        readonly property int subheadline: 15
        readonly property int footnote: 13
        readonly property int caption: 12
        readonly property int caption2: 11
    }

    // A colour by the name controllers give it ("green", "secondary", …); the label colour for
    // any other name.
    function named(name) {
        switch (name) {
        case "blue": return blue;
        case "green": return green;
        case "orange": return orange;
        case "red": return red;
        case "indigo": return indigo;
        case "purple": return purple;
        case "teal": return teal;
        case "secondary": return secondaryLabel;
        }
        return label;
    }

    // A font of the app's family in a text style's size and the given weight (Font.Normal,
    // Font.Medium, Font.DemiBold for semibold, Font.Bold).
    function font(size, weight) {
        return Qt.font({
                "pixelSize": size,
                "weight": weight === undefined ? Font.Normal : weight
            });
    }

    // The colour emoji font, the one every emoji the app draws is drawn in (Korvix gets its
    // pictures in it too). It comes first, not as a fallback: the text fonts have black and white
    // glyphs of some emoji (😎, ⚡ and others), which would win over it otherwise; characters it
    // has no glyph for still come from the text fonts.
    readonly property string emojiFamily: "Noto Color Emoji"

    // The emoji font in a size, in points.
    function emojiFont(size) {
        return Qt.font({
                "family": emojiFamily,
                "pixelSize": size
            });
    }

    // Measures, in points.
    readonly property int screenMargin: 20
    readonly property int minimumTouchTarget: 44
    readonly property int toolbarSymbolSize: 22
    readonly property int alertWidth: 300
    readonly property int alertCornerRadius: 14
    readonly property int cardCornerRadius: 10
    readonly property int buttonCornerRadius: 12
    readonly property int sheetCornerRadius: 14
    readonly property int sheetWidth: 540
    // The inner space at the sides of a row in a card, and of a card's rows' separators.
    readonly property int rowPadding: 16
    readonly property int rowSymbolSize: 22
    readonly property int headerBarHeight: 50
}
