#pragma once
// The pages and windows of the program that show the maker's web pages in the web engine
// (target client_web): the sign-in sheets, the licence agreement pages and the web checkout. The program calls
// this once at start-up; until then (and in programs built without client_web) the page factory
// has no maker for them.
//
// The web engine wants Qt::AA_ShareOpenGLContexts set before the application object is made.

void registerWebPages();
