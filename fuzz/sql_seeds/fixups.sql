UPDATE HDS_Invoice SET type_code='1' WHERE ID=2 AND type='元払'
INSERT INTO HDS_Invoice (ID, type, type_code) VALUES (2,'着払', '2')
UPDATE HDS_Time SET time_code='0' WHERE (ID=1 AND time_zone='指定なし')
UPDATE HDS_Type SET type_code='0' WHERE (ID=1 AND type='通常')
