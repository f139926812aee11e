// The eleven probe flags of one run: flag X is true when the run found the
// marker column X in the table its probe reads. All false at the start of a
// run; only the probes set them, and only to true.
#pragma once

namespace upgrade {

struct ProbeFlags {
  bool hasNoshiFee = false;
  bool hasReceiptMail = false;
  bool hasVoidFlag = false;
  bool hasSpareAddress1 = false;
  bool hasBundleFlag = false;
  bool hasSubCode = false;
  bool hasPaymentNote = false;
  bool hasJnbPayment = false;
  bool hasIStandard = false;
  bool hasExpYpp = false;
  bool hasProxyEmail = false;
};

}  // namespace upgrade
