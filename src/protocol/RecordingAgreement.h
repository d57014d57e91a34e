#pragma once

#include "protocol/JsonReading.h"

#include <QString>

// Korvix's verdict on a device's recording intent against what the device itself reports
// ("agreement" in a recording status and in a recording toggle's reply). The words the app acts
// on read as their verdict; any other word reads as `unknown`, never as a failure, and is kept as
// it came: a device whose word changes has changed its recording state, known word or not.
class RecordingAgreement {
public:
    enum class Verdict { confirmed, pending, rejected, unknown };

    // The lenient reading of a word: matched exactly (case-sensitive), else `unknown`.
    explicit RecordingAgreement(QString word);

    Verdict verdict() const { return m_verdict; }
    // The word as Korvix sent it.
    const QString& word() const { return m_word; }

    // Two agreements are the same when their words are.
    bool operator==(const RecordingAgreement& other) const { return m_word == other.m_word; }

    // A JSON string; any other JSON value is the reader's type error.
    template <typename View>
    static RecordingAgreement readFrom(const View& value) {
        return RecordingAgreement(jsonread::readValue<QString>(value));
    }
    static RecordingAgreement fromJson(const Json& j);

private:
    QString m_word;
    Verdict m_verdict;
};
