import QtQuick
import Vantaline.Participants

// The questionnaires' destination: the participant picker. Until it lands, its title and the way
// home (behind the home code: the tablet is handed to a participant here).
EmptyDestinationView {
    asksForHomeCode: true
}
