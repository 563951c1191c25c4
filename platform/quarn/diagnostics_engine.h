// The diagnostics engine that source managers are built on. patchfold prints
// its messages itself, so the engine only carries an optional consumer.
#ifndef QUARN_DIAGNOSTICS_ENGINE_H
#define QUARN_DIAGNOSTICS_ENGINE_H

#include <memory>

namespace quarn {

class DiagnosticIDs {};
struct DiagnosticOptions {};
class DiagnosticConsumer {
 public:
  virtual ~DiagnosticConsumer() = default;
};

class DiagnosticsEngine {
 public:
  // `ids` and `options` are unused: no diagnostic is ever issued through the
  // engine.
  DiagnosticsEngine(std::shared_ptr<DiagnosticIDs> /*ids*/,
                    std::shared_ptr<DiagnosticOptions> /*options*/,
                    DiagnosticConsumer* consumer = nullptr,
                    bool shouldOwnConsumer = true)
      : consumer_(consumer), ownsConsumer_(shouldOwnConsumer) {}
  ~DiagnosticsEngine() {
    if (ownsConsumer_) delete consumer_;
  }
  DiagnosticsEngine(const DiagnosticsEngine&) = delete;
  DiagnosticsEngine& operator=(const DiagnosticsEngine&) = delete;

 private:
  DiagnosticConsumer* consumer_;
  bool ownsConsumer_;
};

}  // namespace quarn

#endif  // QUARN_DIAGNOSTICS_ENGINE_H
