import QtQuick
import Vantaline.Participants

// The new-participant intake's destination. Until it lands, its title and the way home (behind the home code: the tablet is handed to a participant here).
EmptyDestinationView {
    asksForHomeCode: true
}
