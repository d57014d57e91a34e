import QtQuick
import Vantaline.Participants

// The queue board's destination. Until it lands, its title and the way home.
EmptyDestinationView {
}
