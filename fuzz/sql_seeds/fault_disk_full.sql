1 f1
ALTER TABLE Table1 ADD COLUMN extra Memo
INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3, extra) VALUES (10, 1, 12, 'qux', 0, 'memo text')
