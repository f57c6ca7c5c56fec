import QtQuick 2.15
import QtWebEngine 1.10

// One browser's page. Every event goes to `bridge` (set by the engine layer before the first
// navigation), which answers the requests that need an answer at once.
WebEngineView {
    id: view
    property QtObject bridge: null

    function doAction(action) { triggerWebAction(action) }

    settings.errorPageEnabled: true
    settings.fullScreenSupportEnabled: true

    onLoadingChanged: if (bridge) bridge.loadingChanged(loadRequest.url, loadRequest.status,
                                                       loadRequest.errorCode, loadRequest.errorString)
    onNavigationRequested: {
        if (bridge && bridge.navigationRequested(request.url, request.isMainFrame,
                                                 request.navigationType))
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }
    onNewViewRequested: {
        var target = bridge ? bridge.newViewRequested(request.requestedUrl, request.destination,
                                                      request.userInitiated) : null
        if (target)
            request.openIn(target)
    }
    onUrlChanged: if (bridge) bridge.urlChanged(url)
    onTitleChanged: if (bridge) bridge.titleChanged(title)
    onIconChanged: if (bridge) bridge.iconChanged(icon)
    onFullScreenRequested: {
        request.accept()
        if (bridge) bridge.fullScreenRequested(request.toggleOn)
    }
    onJavaScriptConsoleMessage: if (bridge) bridge.consoleMessage(level, message, lineNumber, sourceID)
    onRenderProcessTerminated: if (bridge) bridge.renderProcessTerminated(terminationStatus, exitCode)
    onWindowCloseRequested: if (bridge) bridge.windowCloseRequested()
    onActiveFocusChanged: if (bridge) bridge.activeFocusChanged(activeFocus)
    onAuthenticationDialogRequested: {
        request.accepted = true
        if (bridge) bridge.authenticationRequested(request)
        else request.dialogReject()
    }
    onContextMenuRequested: {
        request.accepted = true
        if (bridge) bridge.contextMenuRequested(request)
    }
    onLinkHovered: if (bridge) bridge.linkHovered(hoveredUrl)
    onJavaScriptDialogRequested: {
        if (bridge && request.type === JavaScriptDialogRequest.DialogTypePrompt
                && bridge.promptRequested(request, request.message))
            request.accepted = true
    }
}
