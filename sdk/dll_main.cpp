// Loading builds static objects only; the entry function has nothing to add.
