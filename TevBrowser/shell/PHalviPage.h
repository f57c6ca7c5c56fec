#pragma once

#include <QString>

class QWidget;

// What the assistant windows (HalviDialog, HalviWindow, HalviWebView) share: the assistant
// page's address and the check that sends the user to sign in to the warehouse system first.
class PHalviPage
{
public:
    // The assistant page for the server environment: the production base with
    // "/smartSecretary?channel=1000000239&ce=warehouse", or, for "pre" and "daily", the
    // pre-release base with "/smartSecretary?env=pre&channel=1000000239&ce=warehouse".
    // Empty when that base is not configured.
    static QString url();

    // The page went to a sign-in address: "login" anywhere in it, in that letter case.
    static bool isSignInAddress(const QString &url);

    // The sign-in check of an address change: for a sign-in address, hides the window (and its
    // parent widget when hideParent) and asks the user to sign in first.
    static void checkSignIn(QWidget *window, const QString &url, bool hideParent);

    // The modal box "Halvi" / "请先登录Tarsu！" with `parent`. A page redirecting through several
    // sign-in addresses gets one box: a request while a box is open is dropped (false).
    static bool askToSignIn(QWidget *parent);
};
