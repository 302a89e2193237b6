#pragma once
// The embedded browser's helper processes. Qt WebEngine keeps its zygote processes
// (QtWebEngineProcess, about 50 MB each) until the application object is destroyed, long
// after the last page is gone, and offers no call to end them earlier.
namespace velmorin {

// Ends every QtWebEngineProcess below this process and reaps the direct children among
// them. Only for when no web page will be shown again in this process: the engine cannot
// start a page without its zygotes.
void endBrowserHelpers();

}  // namespace velmorin
