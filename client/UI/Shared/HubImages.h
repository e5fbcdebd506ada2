#pragma once
// The images of the hub, the dashboard and its pods, drawn by the program itself and added to
// the program's named images (OstrelImages.h). Called once before the first hub is built; more
// calls do nothing.

void registerHubImages();
