#ifndef PICTUREPLAYER_H
#define PICTUREPLAYER_H

#include "codec/rqcodec.h"

#include <QByteArray>
#include <QString>

// A media fixture's path as the library takes it.
inline QByteArray fixture(const QString &name)
{
    return (QStringLiteral(ZR_FIXTURES_DIR "/") + name).toUtf8();
}

// A player that hands its pictures to the callback and drops those 50 ms late; 0 when none was made.
inline uint64_t createPicturePlayer(CodecFrameCallback callback, void *context)
{
    codecGlobalInit(1);
    const uint64_t player = codecCreatePlayer(-1);
    if (player) {
        codecSetPlayerParameter(player, 50000);
        codecSetFrameCallback(player, callback, context);
    }
    return player;
}

inline void endPlayer(uint64_t &player)
{
    codecClosePlayer(player);
    codecDestroyPlayer(player);
    player = 0;
}

#endif
