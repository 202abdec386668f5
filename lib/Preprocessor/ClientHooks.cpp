//===- ClientHooks.cpp - Hooks the preprocessor calls ---------------------===//
//
// Out-of-line destructors, so each interface has one home for its vtable.
//
//===----------------------------------------------------------------------===//

#include "Preprocessor/ClientHooks.h"

using namespace tresk;

PreprocessorObserver::~PreprocessorObserver() = default;
ModuleImportHandler::~ModuleImportHandler() = default;
CommentObserver::~CommentObserver() = default;
CompletionObserver::~CompletionObserver() = default;
PragmaHandlerTree::~PragmaHandlerTree() = default;
ExternalIdentifierSource::~ExternalIdentifierSource() = default;
ExternalHeaderInfoSource::~ExternalHeaderInfoSource() = default;
ModuleMapObserver::~ModuleMapObserver() = default;
