// The pending-edit flusher is being written; this file keeps the core target whole until then.
