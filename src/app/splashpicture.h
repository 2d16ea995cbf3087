#pragma once
// The splash window's picture: the KT540 switch with its six ports and status lamps, drawn at run
// time so that it needs no image file and stays sharp.

#include <QImage>

namespace SplashPicture {

constexpr int Width = 800;
constexpr int Height = 641;

QImage Draw();

} // namespace SplashPicture
