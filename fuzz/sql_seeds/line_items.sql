INSERT INTO OrderSub2 (ID, 受注番号, 商品コード, 商品名, 数量, 単価, オプション) VALUES (900001, '20260101-000001', 'A-1', 'テスト商品', 3, 1200, 'ギフト包装')
UPDATE OrderSub2 SET 数量 = 2, オプション = Null WHERE 数量 > 1 OR 単価 >= 500
DELETE FROM OrderSub2 WHERE ID = 900001
