// Keeps the support library non-empty before helpers exist.
namespace orvix_test_support {
int placeholder = 0;
}
