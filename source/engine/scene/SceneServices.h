#pragma once

class nSceneSubsystems;

// Everything the scene library registers: its standard item kinds and the
// makers of what scenes need from the libraries above (script units, 2D
// overlays). Null removes the makers; the kinds stay.
void InstallSceneServices(nSceneSubsystems* makers);
