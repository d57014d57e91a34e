import QtQuick
import Vantaline.Participants

// The questionnaires' destination: the participant picker. Until it lands, its title and the way
// home.
EmptyDestinationView {
}
