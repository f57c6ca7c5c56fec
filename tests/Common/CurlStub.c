// A library by libcurl's name without its entry points, for PCurlTest.
int pcurl_test_stub_marker = 1;
