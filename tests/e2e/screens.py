"""What the roads know of the app's screens: the texts and roles assistive technology finds them
by. A screen whose texts change changes here, once."""

import re

BUTTON = "push button"
LABEL = "label"
HEADING = "heading"
IMAGE = "image"
TEXT_FIELD = "text"
DIALOG = "dialog"
PASSWORD_FIELD = "password text"

# The home screen's four tiles, as they read, in the order they are laid out.
TILES = ("Questionnaires", "Queue Management", "New participant", "Informed consent")
SETTINGS_BUTTON = "Settings"

# The connection badge: one label whose text is the state.
BADGE_CONNECTED = "Korvix connected"
BADGE_ANY = re.compile(r"Disconnected|Connecting…|Korvix connected|Error: .*", re.DOTALL)
BADGE_ERROR = re.compile(r"Error: .+", re.DOTALL)

# The settings card and its way out.
SETTINGS_CARD = "Settings"
SETTINGS_DONE = "Done"
# Its sections, as the sidebar lists them, and what the connection and device pages offer.
SECTION_ROW = "list item"
SETTINGS_SECTIONS = ("Timers", "Questionnaires", "Korvix connection", "All devices", "Contact")
CONNECTION_SETTINGS = "Connection settings"
PORT_FIELD = "HTTP/WebSocket port"
PORT_SAVED = "Port saved"
SYNC_PARTICIPANTS = "Sync participants with korvix"
SYNC_DONE = re.compile(r"Vantaline (now|already) matches Korvix.*")
DEVICE_START = "Start"
DEVICE_STOP = "Stop"

# The way home from a destination, and the alert that asks for the home code.
HOME_BUTTON = "Home"
HOME_CODE_ALERT = "Return to Home"
HOME_CODE_CONFIRM = "Confirm"
HOME_CODE_CANCEL = "Cancel"
# The code that holds until the study sets its own.
DEFAULT_HOME_CODE = "5824"

# The queue board: its lanes' titles, top to bottom, and the action of the active lane.
QUEUE_LANES = ("Onboarding phase", "Anticipation phase", "Active phase", "Cooldown phase",
               "Offboarding phase")
START_PRESENTING = "Start presenting"
PRESENTING = "Presenting..."
# The informed-consent form.
CONSENT_TITLE = "Informed consent form"
CONSENT_YES = "Yes"
CONSENT_NAME_FIELD = "Full name:"
CONSENT_EMAIL_FIELD = "Email for copy:"
CONSENT_SIGNATURE_BOX = "Signature"
CONSENT_DONE = "Done"
CONSENT_ALERT = "Informed consent"
CONSENT_ALERT_OK = "OK"
# The participant picker and the questionnaire runner it opens.
PICKER_WELCOME = "Welcome back!"
PICKER_BACK = "Back"
PICKER_NEXT = "Next"
RUNNER_NEXT = "Next"
RUNNER_DONE = "Done"
SKIP_PROCEED = "Yes, I want to proceed"
# The ending of questionnaires 1 to 3 when the answers went through.
ENDING_DONE = "All done, thanks!"
SAVE_ANSWERS = "Save answers"
# The ending when the answers did not reach Korvix: its heading, why and what to do, and an alert
# line that says when they were last tried (hours and minutes), anew after each failed attempt.
ALERT = "alert"
NOT_SENT_HEADING = "Answers saved, not sent to Korvix"
NOT_SENT = re.compile(r"Your answers are saved on this tablet, but they were not sent to Korvix\..*")
NOT_SENT_TRIED = re.compile(r"Not sent, tried at (\d\d:\d\d)")
STILL_NOT_SENT_TRIED = re.compile(r"Still not sent, tried at (\d\d:\d\d)")
TRY_AGAIN = "Try again"
LEAVE_WITHOUT_SENDING = "Leave without sending"
RADIO_BUTTON = "radio button"
# The participant's status sheet: a dialog named by the participant, its pills and controls.
SHEET_START = "Start"
SHEET_STOP = "Stop"
SHEET_CLOSE = "Close"
SHEET_COMMENT_FIELD = "Comment for this device"
SHEET_SEND_COMMENT = "Send comment"
SHEET_EDIT_NAME = "Edit participant name"
SHEET_SAVE_NAME = "Save edit participant name"
SHEET_NAME_FIELD = "Participant name"
SHEET_SAVED = "Saved"

# The new-participant intake: its pages' questions, controls and the ending screen.
RADIO = "radio button"
INTAKE_DEVICE_QUESTION = "Which device are you using for this participant?"
INTAKE_NEXT = "Next"
INTAKE_LAST_PAGE_NEXT = "Done"
INTAKE_ID_FIELD = "Participant id"
INTAKE_NICKNAME_FIELD = "Your answer"
INTAKE_DISTANCE_FIELD = "Electrode distance"
INTAKE_EMOJI_CONSENT = "No, they prefer an emoji"
INTAKE_ADD = "Add this participant"
INTAKE_START_RECORDING = "Start recording"
INTAKE_STOP_RECORDING = "Stop recording"
