import QtQuick
import Vantaline.Participants

// The new-participant intake's destination. Until it lands, its title and the way home.
EmptyDestinationView {
}
