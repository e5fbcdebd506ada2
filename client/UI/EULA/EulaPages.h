#pragma once
// The licence agreement page, in the web engine, registered with the page factory under its
// door (EulaDoors.h). registerAllWebPages() calls it.
void registerEulaPages();
