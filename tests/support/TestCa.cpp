/*
 * Drives the openssl command to make a self-signed CA and then certificates signed with its key.
 * The constructor writes ca.key and ca.crt into the temporary folder, and issuing reads both,
 * adding a key, a request, an extensions file and a certificate under the caller's file name.
 */
#include "tests/support/TestCa.h"

#include "tests/support/ProgramRun.h"

#include <fstream>
#include <stdexcept>

std::string TestCa::missing() {
  if (runProgram({"openssl", "version"}).status != 0)
    return "openssl is not installed (scripts/install-deps.sh installs it)";
  return "";
}

void TestCa::openssl(const std::vector<std::string> &arguments) const {
  std::vector<std::string> command{"openssl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramResult result = runProgram(command);
  if (result.status != 0)
    throw std::runtime_error("openssl " + arguments.at(0) + " failed: " + result.err);
}

TestCa::TestCa(const std::string &name) {
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout",
           (folder_ / "ca.key").string(), "-out", certificate()});
}

TestCa::Issued TestCa::issue(const std::string &file, const std::string &altNames) const {
  const std::string firstName =
      altNames.substr(altNames.find(':') + 1, altNames.find(',') - altNames.find(':') - 1);
  Issued issued{(folder_ / (file + ".crt")).string(), (folder_ / (file + ".key")).string()};
  const std::string request = (folder_ / (file + ".csr")).string();
  const std::string extensions = (folder_ / (file + ".ext")).string();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(extensions) << "subjectAltName=" << altNames << "\n";
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + firstName, "-keyout", issued.key, "-out",
           request});
  openssl({"x509", "-req", "-in", request, "-CA", certificate(), "-CAkey", (folder_ / "ca.key").string(),
           "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", issued.certificate});
  return issued;
}
