import QtQuick
import Vantaline.Participants

// The informed consent's destination. Until it lands, its title and the way home.
EmptyDestinationView {
}
