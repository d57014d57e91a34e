#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

// A tiny filesystem that can be filled up, mounted over a fresh folder for the life of this object.
// It lives in a mount namespace of the calling thread's own (so nothing outside the test sees it)
// and needs the right to mount: `isReady()` is false where it cannot be made (not root, or a
// container that forbids it), and the test skips.
class FullDisk {
public:
    FullDisk() {
        if (!m_dir.isValid() || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("vantaline-full", m_dir.path().toLocal8Bit().constData(), "tmpfs",
                  MS_NOSUID | MS_NODEV, "size=16k,mode=0700") != 0) {
            return;
        }
        m_mounted = true;
    }
    ~FullDisk() {
        if (m_mounted) {
            umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isReady() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

    // Fills it to the last block: later writes fail with "no space left". Files made before stay.
    bool fill() const {
        QFile filler(QDir(m_dir.path()).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            return false;
        }
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
